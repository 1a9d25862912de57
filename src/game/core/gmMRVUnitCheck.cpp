// The arena check and cover messages: records, builders, checked readers and
// the order a received check gives the local units.
#include "game/core/gmMRVUnitCheck.h"

#include "base/binary_io.h"
#include "game/units/gmMRVUnit.h"
#include "kernel/zp_hash.h"
#include "net/zp_net_page_pool.h"
#include "net/zp_net_settings.h"

#include <cstring>

namespace {

constexpr uint32_t kNumberedHeader = 40;
constexpr uint32_t kNoticeHeader = 32;
constexpr uint32_t kCheckCountField = 48;

NetPage* BeginNumberedCheck(uint32_t type, uint32_t size)
{
    NetPage* page = NetPagePool::Global().GetPage();
    if (!page)
        return nullptr;
    NetPagePool::Begin(*page, type, size);
    StoreU32LE(page->data.get() + 32, 0xFFFFFFFFu);
    return page;
}

// The message's own size field, checked against the bytes at hand.
bool CheckHeader(const uint8_t* message, uint32_t size, uint32_t type, uint32_t fixed, const char* name,
                 std::string& reason)
{
    if (!message || size < 8)
    {
        reason = std::string(name) + ": shorter than its header";
        return false;
    }
    if (LoadU32LE(message) != type)
    {
        reason = std::string(name) + ": message id " + std::to_string(LoadU32LE(message));
        return false;
    }
    const uint32_t claimed = LoadU32LE(message + 4);
    if (claimed > size || claimed < fixed)
    {
        reason = std::string(name) + ": size " + std::to_string(claimed) + " with " + std::to_string(size) +
                 " bytes at hand, " + std::to_string(fixed) + " needed";
        return false;
    }
    return true;
}

int32_t LoadI32(const uint8_t* p)
{
    return int32_t(LoadU32LE(p));
}

} // namespace

uint32_t UnitCheckChecksum(MRVUNIT& unit, std::string* saveText)
{
    std::string text;
    unit.WriteUnit(text, true, false, false);
    const uint32_t crc = Crc32Mixed(text.data(), int32_t(text.size()));
    if (saveText)
        *saveText = std::move(text);
    return crc;
}

UnitCheckRecord MakeUnitCheckRecord(MRVUNIT& unit, std::string* saveText)
{
    UnitCheckRecord record;
    record.netId = unit.networkId;
    record.iniPenalty = unit.iniPenalty;
    record.arenaA = unit.movesSpent[1];
    record.spentAp = unit.spentAp;
    record.arenaB = unit.spentUp;
    record.spentCover = unit.spentCover;
    record.checksum = UnitCheckChecksum(unit, saveText);
    return record;
}

void ApplyUnitCheckValues(MRVUNIT& unit, const UnitCheckRecord& record)
{
    unit.iniPenalty = record.iniPenalty;
    unit.movesSpent[1] = record.arenaA;
    unit.spentAp = record.spentAp;
    unit.spentUp = record.arenaB;
    unit.spentCover = record.spentCover;
}

NetPage* BuildUnitDataCheckMessage(int32_t activeNetId, int32_t changeCode)
{
    NetPage* page = BeginNumberedCheck(GMMRV_NM_ARENA_NEXT_UNIT, kArenaNextUnitFixedSize);
    if (!page)
        return nullptr;
    uint8_t* m = page->data.get();
    StoreU32LE(m + 40, uint32_t(activeNetId));
    StoreU32LE(m + 44, uint32_t(changeCode));
    return page;
}

int32_t AllocUnitCheckRecords(NetPage& page, uint32_t count)
{
    if (count == 0)
        return -1;
    if (count > NET_PAGE_SIZE / kUnitCheckRecordSize)
        return -1;
    const int32_t at = NetPagePool::AddZeroWords(page, count * (kUnitCheckRecordSize / 4));
    if (at < 0)
        return -1;
    uint8_t* m = page.data.get();
    StoreU32LE(m + kCheckCountField, count);
    StoreU32LE(m + kCheckCountField + 4, uint32_t(at) - kCheckCountField);
    return at;
}

void WriteUnitCheckRecord(uint8_t* at, const UnitCheckRecord& r)
{
    StoreU32LE(at, uint32_t(r.netId));
    StoreU32LE(at + 4, uint32_t(r.iniPenalty));
    StoreU32LE(at + 8, uint32_t(r.arenaA));
    StoreU32LE(at + 12, uint32_t(r.spentAp));
    StoreU32LE(at + 16, uint32_t(r.arenaB));
    StoreU32LE(at + 20, uint32_t(r.spentCover));
    StoreU32LE(at + 24, r.checksum);
}

NetPage* BuildArenaCoverUnitMessage(int32_t netId)
{
    NetPage* page = BeginNumberedCheck(GMMRV_NM_ARENA_COVER_UNIT, kArenaCoverUnitSize);
    if (page)
        StoreU32LE(page->data.get() + 40, uint32_t(netId));
    return page;
}

NetPage* BuildCoverReqMessage(int32_t netId, int32_t slot)
{
    NetPage* page = BeginNumberedCheck(GMMRV_NM_COVER_REQ, kCoverReqSize);
    if (page)
    {
        StoreU32LE(page->data.get() + 40, uint32_t(netId));
        StoreU32LE(page->data.get() + 44, uint32_t(slot));
    }
    return page;
}

NetPage* BuildArenaUnitStateNotice(bool cover, int32_t netId)
{
    NetPage* page = NetPagePool::Global().GetPage();
    if (!page)
        return nullptr;
    NetPagePool::Begin(*page, GMMRV_NM_ARENA_UNIT_STATE, kArenaUnitStateSize);
    uint8_t* m = page->data.get();
    m[kNoticeHeader] = cover ? 1 : 0;
    StoreU32LE(m + kNoticeHeader + 1, uint32_t(netId));
    return page;
}

bool ReadUnitDataCheck(const uint8_t* message, uint32_t size, UnitDataCheck& out, std::string& reason)
{
    out = UnitDataCheck();
    if (!CheckHeader(message, size, GMMRV_NM_ARENA_NEXT_UNIT, kArenaNextUnitFixedSize, "GMMRV_NM_ARENA_NEXT_UNIT",
                     reason))
        return false;
    const uint32_t claimed = LoadU32LE(message + 4);
    out.activeNetId = LoadI32(message + 40);
    out.changeCode = LoadI32(message + 44);
    const uint32_t count = LoadU32LE(message + kCheckCountField);
    const uint32_t offset = LoadU32LE(message + kCheckCountField + 4);
    if (count == 0)
        return true;
    const uint64_t first = uint64_t(kCheckCountField) + offset;
    const uint64_t end = first + uint64_t(count) * kUnitCheckRecordSize;
    if (first < kArenaNextUnitFixedSize || end > claimed)
    {
        reason = "GMMRV_NM_ARENA_NEXT_UNIT: " + std::to_string(count) + " records at " + std::to_string(first) +
                 " leave the message of " + std::to_string(claimed) + " bytes";
        return false;
    }
    out.records.resize(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint8_t* r = message + first + uint64_t(i) * kUnitCheckRecordSize;
        UnitCheckRecord& record = out.records[i];
        record.netId = LoadI32(r);
        record.iniPenalty = LoadI32(r + 4);
        record.arenaA = LoadI32(r + 8);
        record.spentAp = LoadI32(r + 12);
        record.arenaB = LoadI32(r + 16);
        record.spentCover = LoadI32(r + 20);
        record.checksum = LoadU32LE(r + 24);
    }
    return true;
}

bool ReadCoverReq(const uint8_t* message, uint32_t size, int32_t& netId, int32_t& slot, std::string& reason)
{
    if (!CheckHeader(message, size, GMMRV_NM_COVER_REQ, kCoverReqSize, "GMMRV_NM_COVER_REQ", reason))
        return false;
    netId = LoadI32(message + 40);
    slot = LoadI32(message + 44);
    return true;
}

bool ReadArenaCoverUnit(const uint8_t* message, uint32_t size, int32_t& netId, std::string& reason)
{
    if (!CheckHeader(message, size, GMMRV_NM_ARENA_COVER_UNIT, kArenaCoverUnitSize, "GMMRV_NM_ARENA_COVER_UNIT",
                     reason))
        return false;
    netId = LoadI32(message + 40);
    return true;
}

bool ReadArenaUnitState(const uint8_t* message, uint32_t size, bool& cover, int32_t& netId, std::string& reason)
{
    if (!CheckHeader(message, size, GMMRV_NM_ARENA_UNIT_STATE, kArenaUnitStateSize, "GMMRV_NM_ARENA_UNIT_STATE",
                     reason))
        return false;
    cover = message[kNoticeHeader] != 0;
    netId = LoadI32(message + kNoticeHeader + 1);
    return true;
}

std::vector<int32_t> UnitCheckOrder(const std::vector<int32_t>& localIds, const std::vector<UnitCheckRecord>& records,
                                    std::vector<uint32_t>* unmatched)
{
    const size_t count = localIds.size();
    std::vector<int32_t> order(count, -1);
    std::vector<bool> used(count, false);
    size_t nextWithoutId = 0;
    for (size_t k = 0; k < count && k < records.size(); ++k)
    {
        const int32_t id = records[k].netId;
        const size_t from = id == -1 ? nextWithoutId : 0;
        for (size_t i = from; i < count; ++i)
        {
            if (used[i] || localIds[i] != id)
                continue;
            order[k] = int32_t(i);
            used[i] = true;
            if (id == -1)
                nextWithoutId = i + 1;
            break;
        }
    }
    // The positions left take the remaining units in their old order.
    size_t free = 0;
    for (size_t k = 0; k < count; ++k)
    {
        if (order[k] >= 0)
            continue;
        while (used[free])
            ++free;
        order[k] = int32_t(free);
        used[free] = true;
        if (unmatched)
            unmatched->push_back(uint32_t(k));
    }
    return order;
}
