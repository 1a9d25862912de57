#pragma once
// MRVAC_RESP: a respawn point. After a first delay, and then again and
// again, it makes a party from its party patterns appear at its entrance for
// the side its description names, up to a maximum number of times; with
// "next_resp_if_die" a new party waits until the last one is dead.
//
// Also the party patterns and the random rolls the map objects that make
// parties share.

#include "game/scene/gmMRVActionClass.h"
#include "game/units/gmMRVPartyPattern.h"

#include <vector>

// The description keywords of a respawn point.
enum MRVAC_RESP_TOKEN : int32_t
{
    TRESP_PLAYSIDE = 57,
    TRESP_FIRST_RESP = 58,
    TRESP_NEXT_RESP = 59,
    TRESP_RESP_IF_DIE = 60,
    TRESP_PARTY = 61,
    TRESP_MAXRESP = 62,
};

// The party patterns map objects make parties from: the database set here
// (tests and tools), else the game databases'; null when there is none.
gmMRVPartyPatternDatabase* GetMapObjectPartyPatterns();
void SetMapObjectPartyPatterns(gmMRVPartyPatternDatabase* database);

// An index into count records from one roll of the runtime generator:
// rand() x count / 32768, in 64 bits (never count itself).
uint32_t RandomRecordIndex(uint32_t count);

// "party" of a description: a pattern name looked up in the database ("unknown
// party id : '%s'" when it is not there) or an inline pattern in braces.
// With keepName the record of a named pattern holds only its name; true when
// a record was appended.
bool ReadDescParty(ZP_PARSER& parser, std::vector<MRVPARTYPATTERN>& out, bool keepName);

// The warning of a description token no keyword took: only for a word
// (token 3) or a keyword (50 and above).
void WarnUnrecognizedDescToken(ZP_PARSER& parser, int32_t token);

class MRVAC_RESP : public GMMRVActionClass
{
public:
    MRVAC_RESP();

    bool Init(const char* profileName, const Vector3& where) override;
    bool Use(MRVUNIT* unit) override;
    // Once per game turn: counts the delays and respawns.
    void TurnUpdate() override;
    bool HidesInfo() override;
    bool RegisterDescKeywords(ZP_PARSER& parser) override;
    bool ParseDescToken(ZP_PARSER& parser, int32_t token) override;
    bool WriteHeader(std::string& out) override;
    bool ReadHeader(ZP_PARSER& parser) override;
    bool WriteData(std::string& out, bool withoutUnits, bool network) override;
    bool SaveIn(ZP_PARSER& parser) override;

    // One respawn attempt: the maximum, the difficulty's respawn chance
    // (a roll of rand() x 100 / 32767, 0 to 100), then a party of a pattern
    // picked by rand() x count / 32768; the count grows whenever the chance
    // let the attempt go on and there were patterns.
    void Respawn();
    // Puts the party's leader at the entrance for the point's side.
    void SpawnParty(const ZPUID& leader);
    // The last roll of the chance, -1 before the first (for tests and tools).
    int32_t GetLastRoll() const { return m_lastRoll; }

    std::vector<MRVPARTYPATTERN> patterns;
    CString sideName;
    uint32_t firstDelay = 0;
    uint32_t nextDelay = 0;
    bool onlyAfterDeath = false;
    uint32_t maximum = 1000000;
    ZPUID spawnedUnit;
    bool waitingForFirst = true;
    uint32_t respawnCount = 0;
    uint32_t turnCounter = 0;

private:
    bool SpawnedPartyLives() const;
    void ReadCommonSaveItem(ZP_PARSER& parser, int32_t token);

    int32_t m_lastRoll = -1;
};
