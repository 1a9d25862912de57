#pragma once
// The arena's unit-state check and cover messages of a network battle: the
// wire form of the check records and of the cover request, answer and
// notice, their builders and checked readers, and the order that a received
// check puts the local units in.
#include "net/zp_net_lockstep.h"

#include <cstdint>
#include <string>
#include <vector>

class MRVUNIT;
struct NetPage;

constexpr uint32_t GMMRV_NM_ARENA_UNIT_STATE = 9990;
constexpr uint32_t kArenaNextUnitFixedSize = 56;
constexpr uint32_t kCoverReqSize = 48;
constexpr uint32_t kArenaCoverUnitSize = 44;
constexpr uint32_t kArenaUnitStateSize = 37;
constexpr uint32_t kUnitCheckRecordSize = 28;

// One arena unit as the machine that changed the active unit sees it.
struct UnitCheckRecord
{
    int32_t netId = -1;
    int32_t iniPenalty = 0;
    int32_t arenaA = 0;
    int32_t spentAp = 0;
    int32_t arenaB = 0;
    int32_t spentCover = 0;
    uint32_t checksum = 0;
};

// The record of a unit: its network id, the five values and the checksum of
// its save text (kept in saveText when given).
UnitCheckRecord MakeUnitCheckRecord(MRVUNIT& unit, std::string* saveText);
// The checksum of the unit's save text as the check compares it.
uint32_t UnitCheckChecksum(MRVUNIT& unit, std::string* saveText);
// Takes the five values of a record.
void ApplyUnitCheckValues(MRVUNIT& unit, const UnitCheckRecord& record);

// GMMRV_NM_ARENA_NEXT_UNIT in a page of the pool: the header, the active
// unit's net id and the change code; the game sequence -1 until sent.
NetPage* BuildUnitDataCheckMessage(int32_t activeNetId, int32_t changeCode);
// Appends count zeroed records and points the array reference at them; the
// offset of the first record in the page, -1 when they do not fit.
int32_t AllocUnitCheckRecords(NetPage& page, uint32_t count);
void WriteUnitCheckRecord(uint8_t* at, const UnitCheckRecord& record);
NetPage* BuildArenaCoverUnitMessage(int32_t netId);
NetPage* BuildCoverReqMessage(int32_t netId, int32_t slot);
NetPage* BuildArenaUnitStateNotice(bool cover, int32_t netId);

// Checked readers: false with the reason for a message whose size, type or
// array reference does not hold what it claims.
struct UnitDataCheck
{
    int32_t activeNetId = -1;
    int32_t changeCode = 0;
    std::vector<UnitCheckRecord> records;
};
bool ReadUnitDataCheck(const uint8_t* message, uint32_t size, UnitDataCheck& out, std::string& reason);
bool ReadCoverReq(const uint8_t* message, uint32_t size, int32_t& netId, int32_t& slot, std::string& reason);
bool ReadArenaCoverUnit(const uint8_t* message, uint32_t size, int32_t& netId, std::string& reason);
bool ReadArenaUnitState(const uint8_t* message, uint32_t size, bool& cover, int32_t& netId, std::string& reason);

// The new order of the local units (their network ids in list order) after a
// check: position k holds the local index of the unit the record at k names.
// A record with id -1 takes the next unit without a net id after the one the
// previous -1 record took, so such units keep their relative order. A
// position whose record names no local unit that is still free (an unknown
// id, a repeated one, no record at all) is filled with the remaining local
// units in their old order; each such position is reported in unmatched.
// The answer is always an order of all local positions.
std::vector<int32_t> UnitCheckOrder(const std::vector<int32_t>& localIds, const std::vector<UnitCheckRecord>& records,
                                    std::vector<uint32_t>* unmatched);
