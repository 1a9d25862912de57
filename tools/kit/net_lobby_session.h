#pragma once
// A scripted mission lobby: several users in one process on the hub or the
// lobby server, each with its transport and its mission lobby, driven line by
// line (user, catalogue, create, join, ready, request, chat, kick, wait,
// setup, history, start). A map is one of the catalogue lines, else one of
// the game's map catalogue. Each frame is 0.1 s for every user. What happens is
// reported as plain lines (refusals as "<requester>: <reason>").

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class MissionLobby;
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
    std::function<void(MissionLobby& lobby)> inspectFirst;
    // Each message a user's lobby has taken, with the user's name: what the
    // game's screens are handed after the lobby (its chat entries).
    std::function<void(const std::string& user, const uint8_t* message)> onMessage;
};

using LobbySessionOutput = std::function<void(const std::string& line)>;

// A session driven line by line by its caller, which mixes lines of its own
// in and reaches the users' lobbies between them (the chat panels of the
// screens tool).
class LobbySessionDriver
{
public:
    virtual ~LobbySessionDriver() = default;
    // One script line; false with the reason for a bad line or a step that
    // did not finish.
    virtual bool Line(const std::string& line, std::string& error) = 0;
    // Frames until every user's lobby has taken what the others sent.
    virtual void Settle() = 0;
    // The user's mission lobby; null for no such user or one in no lobby.
    virtual MissionLobby* LobbyOf(const std::string& user) = 0;
    // The user's network id; 0 for no such user.
    virtual uint64_t IdOf(const std::string& user) = 0;
};

std::unique_ptr<LobbySessionDriver> MakeLobbySession(const LobbySessionOptions& options,
                                                     const LobbySessionOutput& output);

// Runs the script; false with the reason (in error) for a bad line or a step
// that did not finish.
bool RunLobbySession(const std::vector<std::string>& script, const LobbySessionOptions& options,
                     const LobbySessionOutput& output, std::string& error);
