// The mod exchange: a 20 MB pack sent by the owner over the hub in parts of
// 10,000 bytes, received, and saved in the member's mods folder (a new name
// each time). Bound: 2 s.

#include "base/binary_io.h"
#include "files/zp_modifications.h"
#include "files/zp_pack.h"
#include "net/zp_net_mod_exchange.h"
#include "net/zp_net_steam.h"
#include "platform/steam/steam_net_hub.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr uint64_t kBenchOwner = 0x0110000100000001ull;
constexpr uint64_t kBenchMember = 0x0110000100000002ull;
// The messages the member's transport delivers, each with its sender.
struct BenchModMessage
{
    uint64_t sender;
    std::vector<uint8_t> bytes;
};
std::vector<BenchModMessage>* s_benchModInbox = nullptr;
const ZP_NET_STEAM* s_benchModNet = nullptr;

void CollectModMessage(uint32_t, const uint8_t* message)
{
    if (s_benchModInbox && s_benchModNet)
        s_benchModInbox->push_back({s_benchModNet->GetMessageSource().user,
                                    std::vector<uint8_t>(message, message + LoadU32LE(message + 4))});
}

// One frame of both machines; the member's messages are collected.
void BenchModFrame(ZP_NET_STEAM& member, ZP_NET_STEAM& owner, std::vector<BenchModMessage>& inbox)
{
    s_benchModInbox = &inbox;
    s_benchModNet = &member;
    member.Process(2);
    s_benchModInbox = nullptr;
    s_benchModNet = nullptr;
    owner.Process(2);
}

class BenchModHost final : public ModExchangeHost
{
public:
    BenchModHost(ZP_NET_STEAM& net, uint64_t id, const std::string& folder) : m_net(net), m_id(id)
    {
        mods.SetFileAccess(&access);
        CString accepted;
        mods.Load(true, accepted, false, "", (folder + "/Mods\\").c_str(), (folder + "/Maps\\").c_str(), "Resources\\",
                  "System\\");
    }
    uint64_t LocalId() override { return m_id; }
    uint64_t OwnerId() override { return kBenchOwner; }
    std::string PersonaName(uint64_t) override { return "peer"; }
    std::string LobbyIdentity() override { return ""; }
    bool SendToPeer(uint64_t peer, uint8_t* message) override { return m_net.SendMessage(peer, message); }
    void PrepareSend(uint64_t peer, uint64_t bytes) override { ModExchangeTransportRoom(m_net, peer, bytes); }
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

    PackTable packs;
    PackTableFileAccess access{packs};
    ZP_MODIFICATIONS mods;

private:
    ZP_NET_STEAM& m_net;
    uint64_t m_id;
};

void BM_ModExchangeTwentyMegabytePackOverTheHub(benchmark::State& state)
{
    char pattern[] = "/tmp/zpbench_mods_XXXXXX";
    const char* root = mkdtemp(pattern);
    if (!root)
    {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string owner = std::string(root) + "/owner";
    const std::string member = std::string(root) + "/member";
    for (const std::string& f : {owner, owner + "/Mods", member, member + "/Mods", owner + "/Maps", member + "/Maps"})
        mkdir(f.c_str(), 0700);
    {
        std::vector<char> bytes(20u << 20);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 2654435761u >> 13);
        FILE* file = std::fopen((owner + "/Mods/big.zppack").c_str(), "wb");
        if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
            state.SkipWithError("cannot write the pack");
        if (file)
            std::fclose(file);
    }
    // The machines and their modifications once; each round one transfer.
    SteamNetHub hub;
    auto ownerUser = hub.AddUser(kBenchOwner, "owner");
    auto memberUser = hub.AddUser(kBenchMember, "member");
    ZP_NET_STEAM ownerNet, memberNet;
    ownerNet.SetBackend(ownerUser.get());
    memberNet.SetBackend(memberUser.get());
    ownerNet.Init();
    memberNet.Init();
    ownerNet.SetMessageCallback(&CollectModMessage);
    memberNet.SetMessageCallback(&CollectModMessage);
    BenchModHost ownerHost(ownerNet, kBenchOwner, owner);
    BenchModHost memberHost(memberNet, kBenchMember, member);
    for (auto _ : state)
    {
        ModExchange sending(ownerHost, 1, 0, false);
        ModExchange receiving(memberHost, 1, 0, false);
        receiving.wantedMods.resize(1);
        receiving.SendModsRequest();
        sending.SendMods("mod:big", kBenchMember, 20u << 20);
        std::vector<BenchModMessage> inbox;
        for (int frame = 0; frame < 100 && receiving.state == MODX_REQUEST_SENT + 0; ++frame)
        {
            BenchModFrame(memberNet, ownerNet, inbox);
            for (const BenchModMessage& m : inbox)
                receiving.OnMessage(m.bytes.data(), m.sender);
            inbox.clear();
        }
        for (int frame = 0; frame < 100 && receiving.state == MODX_RECEIVING; ++frame)
        {
            BenchModFrame(memberNet, ownerNet, inbox);
            for (const BenchModMessage& m : inbox)
                receiving.OnMessage(m.bytes.data(), m.sender);
            inbox.clear();
        }
        if (receiving.state != MODX_CHECK || receiving.received != (20u << 20))
            state.SkipWithError("the pack did not arrive whole");
        benchmark::DoNotOptimize(receiving.lastSaved);
    }
    const std::string command = std::string("rm -rf '") + root + "'";
    (void)!std::system(command.c_str());
}
BENCHMARK(BM_ModExchangeTwentyMegabytePackOverTheHub)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
