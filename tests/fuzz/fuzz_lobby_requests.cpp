// Reads any input as each lobby-room message a member may send: an attribute
// request, its acknowledgement, a start, a connection check, a history
// request and a chat entry. Each reader refuses what it cannot read whole; a
// request it reads builds again into one that reads back the same; a start
// it reads has priorities that are a permutation; a history request it reads
// never asks for first above last.
#include "fuzz_registry.h"
#include "base/binary_io.h"
#include "net/zp_net_lobby.h"
#include "support/log_capture.h"

#include <cstdlib>
#include <vector>

namespace fuzz_lobby_requests {

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    if (size > 65536)
        return 0;
    const uint32_t length = uint32_t(size);
    std::string reason;
    AttrRequest request;
    if (ReadAttrRequest(data, length, request, reason))
    {
        std::vector<uint8_t> again;
        BuildAttrRequest(again, request);
        AttrRequest read;
        if (!ReadAttrRequest(again.data(), uint32_t(again.size()), read, reason) || read.key != request.key ||
            read.value != request.value || read.guid != request.guid || read.requester != request.requester ||
            read.target != request.target)
            std::abort();
    }
    AttrAck ack;
    if (ReadAttrAck(data, length, ack, reason) && ack.result > 1)
        std::abort();
    std::vector<StartRecord> records;
    uint8_t withState = 0;
    if (ReadMissionStart(data, length, records, withState, reason))
    {
        std::vector<uint8_t> seen(records.size(), 0);
        for (const StartRecord& record : records)
        {
            if (record.priority >= records.size() || seen[record.priority])
                std::abort();
            seen[record.priority] = 1;
        }
    }
    uint64_t sender = 0;
    ReadCommCheck(data, length, sender, reason);
    uint32_t first = 0, last = 0;
    if (ReadHistoryRequest(data, length, sender, first, last, reason) && first > last)
        std::abort();
    std::string text, one, two;
    uint8_t notice = 0;
    if (ReadChatEntry(data, length, sender, text, one, two, notice, reason) && notice > 1)
        std::abort();
    // The stream takes any numbered message whole.
    if (length >= 36 && LoadU32LE(data + 4) == length)
    {
        GameMessageStream stream;
        stream.lastSequence = LoadU32LE(data + 8);
        stream.Arrive(data);
        stream.Arrive(data);
        if (stream.processing.GetCount() > 1)
            std::abort();
    }
    return 0;
}

} // namespace fuzz_lobby_requests

ZP_FUZZ_TARGET(fuzz_lobby_requests)
