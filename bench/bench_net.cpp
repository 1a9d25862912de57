// The network transport: small numbered messages through the hub from one
// user to another (sent, delivered in order, acknowledged), and building and
// reading the transport's and the lobby's messages.

#include "base/binary_io.h"
#include "net/zp_net_message.h"
#include "net/zp_net_page_pool.h"
#include "net/zp_net_steam.h"
#include "platform/steam/steam_net_hub.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// The message callback is a plain function without a context argument, so its count lives at file
// scope and the benchmark resets it for each pass.
uint32_t s_benchDelivered = 0;

void CountDelivered(uint32_t, const uint8_t*)
{
    ++s_benchDelivered;
}

// 10,000 small messages through the hub: bound 50 ms.
void BM_NetHubTenThousandMessages(benchmark::State& state)
{
    for (auto _ : state)
    {
        // Hub, users and transports are made anew in each pass, so their setup and teardown are
        // part of the measured time. Locals go in reverse order: the transports first, then the
        // users whose pointers they were given, then the hub.
        SteamNetHub hub;
        auto senderUser = hub.AddUser(0x0110000100000001ull, "sender");
        auto receiverUser = hub.AddUser(0x0110000100000002ull, "receiver");
        ZP_NET_STEAM sender;
        ZP_NET_STEAM receiver;
        sender.SetBackend(senderUser.get());
        receiver.SetBackend(receiverUser.get());
        sender.Init();
        receiver.Init();
        receiver.SetMessageCallback(&CountDelivered);
        s_benchDelivered = 0;
        uint8_t message[20] = {};
        StoreU32LE(message, 9000);
        // SendMessage takes no length, so the message carries its own: 20 bytes, stored at offset
        // 4.
        StoreU32LE(message + 4, sizeof message);
        for (uint32_t i = 0; i < 10000; ++i)
        {
            StoreU32LE(message + 12, i);
            sender.SendMessage(0x0110000100000002ull, message);
            // Both ends run after every hundredth message (i = 99, 199, up to 9999), which keeps
            // the backlog short. The receiver goes first, so the sender's step can already take in
            // that batch's acknowledgements.
            if (i % 100 == 99)
            {
                receiver.Process(2);
                sender.Process(2);
            }
        }
        receiver.Process(2);
        sender.Process(2);
        if (s_benchDelivered != 10000)
            state.SkipWithError("messages were lost");
        benchmark::DoNotOptimize(s_benchDelivered);
    }
}
BENCHMARK(BM_NetHubTenThousandMessages)->Unit(benchmark::kMillisecond);

void BM_NetLobbyAttrBuildAndRead(benchmark::State& state)
{
    // The pool outlives the loop, so a page released by one pass can serve the next.
    NetPagePool pool;
    for (auto _ : state)
    {
        NetPage* page = pool.GetPage();
        BuildLobbyAttrMessage(*page, 0x0110000100000002ull, 1, "race", "dwarves");
        LobbyAttrMessage attr;
        std::string reason;
        benchmark::DoNotOptimize(ReadLobbyAttrMessage(page->data.get(), page->usedSize, attr, reason));
        pool.ReleasePage(page);
    }
}
BENCHMARK(BM_NetLobbyAttrBuildAndRead);

void BM_NetChatMessageBuildAndRead(benchmark::State& state)
{
    NetPagePool pool;
    std::string text;
    for (auto _ : state)
    {
        NetPage* page = pool.GetPage();
        NetPagePool::Begin(*page, ZP_NM_LOBBY_CHAT_MSG, NM_CHAT_MSG_MIN_SIZE);
        // The pattern and its two arguments use neighbouring four-byte slots at 28, 32 and 36;
        // filled in, the text reads "Ann joined the lobby".
        NetPagePool::AddStringRef(*page, 28, "%1 joined %2");
        NetPagePool::AddStringRef(*page, 32, "Ann");
        NetPagePool::AddStringRef(*page, 36, "the lobby");
        page->data[40] = 1;
        benchmark::DoNotOptimize(GetChatMessageText(page->data.get(), page->usedSize, text));
        pool.ReleasePage(page);
    }
}
BENCHMARK(BM_NetChatMessageBuildAndRead);

} // namespace
