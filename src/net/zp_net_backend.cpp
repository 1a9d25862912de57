// The choice of the network back end.

#include "net/zp_net_backend.h"

#include "kernel/zp_cpu.h"
#include "kernel/zp_log.h"
#include "net/zp_net_message.h"
#include "platform/steam/steam_net.h"
#include "platform/steam/steam_net_xmpp.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <random>

// Turns the configured lobby server into an installed network back end. StartNetBackend settles
// the server first, then the account, and only then creates the XMPP back end, which it hands to
// SteamNet; each failure ends in false with nothing installed. An account id is a fixed upper part
// joined to a random non-zero 32-bit number, so account 1 would give 76561197960265729.
uint64_t MakeNetAccountId()
{
    std::random_device device;
    uint32_t account = 0;
    while (account == 0)
        account = device();
    // Universe 1, individual account, desktop instance.
    return 0x0110000100000000ull | account;
}

std::string MakeNetAccountPassword()
{
    std::random_device device;
    std::string password;
    // Four rounds of eight zero-padded digits give 32 characters at every call; part needs nine
    // bytes a round, with the terminator.
    for (int i = 0; i < 4; ++i)
    {
        char part[16];
        std::snprintf(part, sizeof part, "%08x", device());
        password += part;
    }
    return password;
}

bool StartNetBackend(ZP_CPU_INTERFACE* kernel)
{
    if (SteamNet_GetBackend())
        return true;
    std::string server;
    if (const char* env = std::getenv("ZP_LOBBY_SERVER"); env && *env)
        server = env;
    char buffer[512] = {};
    if (server.empty() && kernel && kernel->ReadRegistryString("LobbyServer", buffer, sizeof buffer))
        server = buffer;
    if (server.empty())
        return false;
    XmppNetConfig config;
    if (!ParseLobbyServer(server, config))
    {
        LogWarning("Steam : lobby server \"%s\" is not host[:port]", server.c_str());
        return false;
    }
    char idText[64] = {};
    char password[128] = {};
    uint64_t id = 0;
    if (kernel && kernel->ReadRegistryString("LobbyUserId", idText, sizeof idText) &&
        kernel->ReadRegistryString("LobbyPassword", password, sizeof password))
        id = std::strtoull(idText, nullptr, 10);
    // Id and password stand or fall together: if either is missing or the id is not valid, both
    // are made anew, so an old password is not paired with a new id.
    if (!IsValidNetId(id) || !password[0])
    {
        id = MakeNetAccountId();
        const std::string made = MakeNetAccountPassword();
        std::snprintf(password, sizeof password, "%s", made.c_str());
        // Stored before the login is tried, so a failed connection keeps the same account for the
        // next start. Without a kernel the account lasts for this run only.
        if (kernel)
        {
            kernel->WriteRegistryString("LobbyUserId", NetIdToText(id).c_str());
            kernel->WriteRegistryString("LobbyPassword", password);
        }
    }
    config.id = id;
    config.password = password;
    const char* user = std::getenv("USER");
    config.persona = user && *user ? user : "Player";
    std::string error;
    auto backend = CreateXmppNetBackend(config, error);
    if (!backend)
    {
        LogWarning("Steam : lobby server %s: %s", server.c_str(), error.c_str());
        return false;
    }
    SteamNet_SetBackend(std::move(backend));
    return true;
}
