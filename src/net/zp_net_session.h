#pragma once
// A scripted mission lobby: several users in one process on the hub or the
// lobby server, each with its transport and its mission lobby, driven line by
// line (user, catalogue, create, join, ready, request, chat, kick, wait,
// setup, history, start). A map is one of the catalogue lines, else one of
// the game's map catalogue. Each frame is 0.1 s for every user. What happens is
// reported as plain lines (refusals as "<requester>: <reason>").

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct LobbyMapEntry;

struct LobbySessionOptions
{
    std::string backend = "hub"; // "hub" or "xmpp"
    std::string server;          // xmpp: "[domain@]host[:port]"
    uint32_t stepTimeoutMs = 10000;
    // The game's map catalogue, read once, when a line names a map that no
    // catalogue line gives; unset, the catalogue of the installed sources,
    // as the game's lobby reads it.
    std::function<bool(std::vector<LobbyMapEntry>& maps)> gameMaps;
    // Called after the last line with the first user's lobby (when it has
    // one), while every user still runs: a screen can be drawn over it.
    std::function<void(class MissionLobby& lobby)> inspectFirst;
};

using LobbySessionOutput = std::function<void(const std::string& line)>;

// Runs the script; false with the reason (in error) for a bad line or a step
// that did not finish.
bool RunLobbySession(const std::vector<std::string>& script, const LobbySessionOptions& options,
                     const LobbySessionOutput& output, std::string& error);
