// Reads any input as each of the three mod exchange messages (request, reply,
// file part) and hands it to an owner's exchange and to a member's exchange
// in each state that takes it, from the peer they talk to and from a
// stranger. Readers refuse what they cannot read whole; a request read builds
// again into the same records; a part never carries more than 10,000 bytes;
// nothing is written (the exchanges have no folders); the owner answers only
// the machine a message came from; a member takes nothing from a stranger,
// receives only plain names within the transfer bound, holds no more than a
// part's bytes, and a download that goes wrong ends in state 7.
#include "fuzz_registry.h"
#include "base/binary_io.h"
#include "files/zp_modifications.h"
#include "net/zp_net_mod_exchange.h"
#include "support/log_capture.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace fuzz_mod_messages {

// The machine each exchange talks to: the member asking the owner, and the
// owner the member asks. The seeds' requests name it as their requester.
constexpr uint64_t kFuzzPeer = 0x0110000100000002ull;
constexpr uint64_t kFuzzStranger = 0x0110000100000003ull;

class FuzzModHost final : public ModExchangeHost
{
public:
    bool owner = false;
    // The one machine a message may go to now.
    uint64_t talksTo = kFuzzPeer;
    uint64_t LocalId() override { return 0x0110000100000001ull; }
    uint64_t OwnerId() override { return owner ? LocalId() : kFuzzPeer; }
    std::string PersonaName(uint64_t) override { return "peer"; }
    std::string LobbyIdentity() override { return ""; }
    bool SendToPeer(uint64_t peer, uint8_t*) override
    {
        if (peer != talksTo)
            std::abort();
        return true;
    }
    void PostNotice(const char*, const char*, const char*) override {}
    void ShowQuestion(ModQuestion, const std::string&) override {}
    void CloseQuestion() override {}
    void MarkLobbyScreenForRefresh() override {}
    void LeaveLobbyToMainMenu() override {}
    ZP_MODIFICATIONS& Mods() override { return mods; }
    std::string Translate(const char* id) override { return id; }
    std::string GetModificationsSetting() override { return ""; }
    void SaveModificationsSetting(const std::string&) override {}
    void RequestRestart(const std::vector<std::string>&) override {}
    ZP_MODIFICATIONS mods;
};

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    if (size < 8 || size > 65536)
        return 0;
    std::vector<uint8_t> message(data, data + size);
    std::string reason;
    uint64_t requester = 0;
    std::vector<ModWanted> wanted;
    if (ReadModsRequest(message.data(), uint32_t(size), requester, wanted, reason))
    {
        std::vector<uint8_t> again;
        std::vector<ModWanted> read;
        if (!BuildModsRequest(again, requester, wanted) ||
            !ReadModsRequest(again.data(), uint32_t(again.size()), requester, read, reason) ||
            read.size() != wanted.size())
            std::abort();
        for (size_t i = 0; i < read.size(); ++i)
            if (memcmp(&read[i].uuid, &wanted[i].uuid, 16) != 0 || read[i].kind != wanted[i].kind)
                std::abort();
    }
    uint32_t total = 0;
    std::string list;
    ReadModsReply(message.data(), uint32_t(size), total, list, reason);
    ModDataPart part;
    if (ReadModsData(message.data(), uint32_t(size), part, reason) && part.index >= 0 &&
        (part.length > MOD_PART_BYTES || part.bytes + part.length > message.data() + size))
        std::abort();

    // Only whole messages reach the exchange (the transport checks the size field).
    if (LoadU32LE(message.data() + 4) != size)
        return 0;
    FuzzModHost host;
    host.owner = true;
    ModExchange owner(host, 1, 0, false);
    // A message is answered to the machine it came from or not at all,
    // whatever requester it names: the host aborts on any other.
    host.talksTo = kFuzzStranger;
    owner.OnMessage(message.data(), kFuzzStranger);
    for (const ModRequest& request : owner.requests)
        if (request.requester != kFuzzStranger)
            std::abort();
    owner.requests.clear();
    host.talksTo = kFuzzPeer;
    owner.OnMessage(message.data(), kFuzzPeer);
    for (const ModRequest& request : owner.requests)
        if (request.requester != kFuzzPeer)
            std::abort();
    owner.Update(true);

    FuzzModHost memberHost;
    for (int32_t state : {MODX_REQUEST_SENT, MODX_RECEIVING})
    {
        ModExchange member(memberHost, 1, 0, false);
        member.wantedMods.resize(2);
        member.SendModsRequest();
        if (state == MODX_RECEIVING)
        {
            // As after a reply naming two packs of 30,000 bytes in all.
            member.state = MODX_RECEIVING;
            member.expectedBytes = 30000;
            member.files = {"mod:a", "mod:b"};
        }
        member.OnMessage(message.data(), kFuzzStranger);
        if (member.state != state || member.received != 0 || !member.buffer.empty())
            std::abort();
        member.OnMessage(message.data(), kFuzzPeer);
        if (member.state != MODX_FAILED && member.state != MODX_REJECTED && member.state != MODX_RECEIVING &&
            member.state != MODX_REQUEST_SENT)
            std::abort();
        if (member.state == MODX_RECEIVING)
        {
            if (member.received > member.expectedBytes || member.expectedBytes > MOD_TRANSFER_MAX_BYTES ||
                member.buffer.capacity() > MOD_PART_BYTES)
                std::abort();
            for (const std::string& file : member.files)
            {
                const size_t colon = file.find(':');
                if (colon == std::string::npos || !IsPlainPackName(file.substr(colon + 1)))
                    std::abort();
            }
        }
    }
    return 0;
}

} // namespace fuzz_mod_messages

ZP_FUZZ_TARGET(fuzz_mod_messages)
