// Reads any input as each of the three mod exchange messages (request, reply,
// file part) and hands it to an owner's exchange and to a member's exchange
// in each state that takes it. Readers refuse what they cannot read whole; a
// request read builds again into the same records; a part never carries more
// than 10,000 bytes; nothing is written (the exchanges have no folders) and a
// member whose download goes wrong ends in state 7.
#include "fuzz_registry.h"
#include "base/binary_io.h"
#include "files/zp_modifications.h"
#include "net/zp_net_mod_exchange.h"
#include "support/log_capture.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace fuzz_mod_messages {

class FuzzModHost final : public ModExchangeHost
{
public:
    bool owner = false;
    uint64_t LocalId() override { return 0x0110000100000001ull; }
    uint64_t OwnerId() override { return owner ? LocalId() : 0x0110000100000002ull; }
    std::string PersonaName(uint64_t) override { return "peer"; }
    std::string LobbyIdentity() override { return ""; }
    bool SendToPeer(uint64_t, uint8_t*) override { return true; }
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
    owner.OnMessage(message.data());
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
        member.OnMessage(message.data());
        if (member.state != MODX_FAILED && member.state != MODX_REJECTED && member.state != MODX_RECEIVING &&
            member.state != MODX_REQUEST_SENT)
            std::abort();
        if (member.received > member.expectedBytes && member.state == MODX_RECEIVING)
            std::abort();
    }
    return 0;
}

} // namespace fuzz_mod_messages

ZP_FUZZ_TARGET(fuzz_mod_messages)
