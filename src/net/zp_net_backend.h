#pragma once
// The choice of the network back end at the game's start: the lobby server
// named by the environment variable ZP_LOBBY_SERVER, else by the registry
// value "LobbyServer" ("[domain@]host[:port]"); with neither, or when the
// server cannot be reached or refuses the login, none (the game plays
// locally). The user's account (id and password) is made once and kept in
// the registry values "LobbyUserId" and "LobbyPassword".

#include <cstdint>
#include <string>

class ZP_CPU_INTERFACE;

// Installs the chosen back end unless one is installed already; answers
// whether a lobby server is in use.
bool StartNetBackend(ZP_CPU_INTERFACE* kernel);
// A new account id: an individual user id whose high word is non-zero.
uint64_t MakeNetAccountId();
std::string MakeNetAccountPassword();
