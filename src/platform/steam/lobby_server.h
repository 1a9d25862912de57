#pragma once
// The lobby server for tests and LAN games: a Prosody process on 127.0.0.1 at
// a free port, configured from the built-in template into a folder of the
// caller's (configuration, data, pid and log). Under root it runs as the
// package's unprivileged "prosody" user, which is handed the folder. A
// supervisor process ends it after its lifetime, so a forgotten server stops
// by itself.

#include <cstdint>
#include <string>

struct LobbyServerInfo
{
    uint16_t port = 0;
    int pid = 0;
};

// Whether the server program is installed.
bool LobbyServerAvailable();
// Starts the server and waits until its port answers (at most waitMs). False
// with the reason in error.
bool StartLobbyServer(const std::string& dir, uint32_t lifetimeSeconds, uint32_t waitMs, LobbyServerInfo& out,
                      std::string& error);
// Ends the server started in that folder; false when none runs there.
bool StopLobbyServer(const std::string& dir, std::string& error);
