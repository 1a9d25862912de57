// zptool screens lobby-option / lobby-rows and the session lobby of a shot.

#include "zptool_screens_lobby.h"

#include "game/screens/gmMRVLobbyScreens.h"
#include "kit/net_lobby_session.h"
#include "net/zp_net_lobby.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

// The network game's side of the screens as a shot shows it: the session's
// first user, optionally waiting for every other member.
class ToolLobbyLink final : public LobbyScreensLink
{
public:
    ToolLobbyLink(MissionLobby& lobby, int32_t wait) : m_lobby(lobby), m_wait(wait) {}
    // A wait of 30 answers 30.5. Zero or a negative wait answers -1, so the sign tells the screens
    // whether the other members are waited for.
    float GetWaitTimer() override { return m_wait > 0 ? float(m_wait) + 0.5f : -1.f; }
    std::string GetWaitingPlayerNames() override
    {
        std::string names;
        const uint64_t local = m_lobby.GetRoom().LocalId();
        // Goes by id and not by name, so a member who shares the local user's name is still
        // listed. The separator goes in before every name but the first.
        for (const LobbyMember& member : m_lobby.GetRoom().members)
        {
            if (member.id != local)
                names += (names.empty() ? "" : ", ") + member.name;
        }
        return names;
    }
    bool IsLocalTurn() override { return true; }
    uint64_t LocalId() override { return m_lobby.GetRoom().LocalId(); }

private:
    MissionLobby& m_lobby;
    int32_t m_wait;
};

} // namespace

int ScreensLobbyOptionCommand(const ZpToolArgs& args)
{
    // The words are the command itself, the control, the value and an optional --unlimited, which
    // is accepted in last place.
    if (args.size() < 3 || args.size() > 4 || (args.size() == 4 && args[3] != "--unlimited"))
        return ToolUsage("screens");
    const int32_t control = std::atoi(args[1].c_str());
    const std::vector<LobbyOption> table = LobbyOptionTable(control);
    // Control 1011 is refused here even when LobbyOptionTable has entries for it.
    if (table.empty() || control == 1011)
        return ToolFail("no option list %s (1007, 1008, 1009 or 1017)", args[1].c_str());
    char* end = nullptr;
    const float value = std::strtof(args[2].c_str(), &end);
    // strtof stops at the first character it cannot use, so "12x" leaves end on the x and is
    // refused. An empty word leaves end on the terminator and needs its own test.
    if (args[2].empty() || *end)
        return ToolFail("VALUE wants a number");
    // The flag is accepted with every control but takes effect for 1007 and 1009; with 1008 or
    // 1017 it changes nothing.
    const bool unlimited = args.size() == 4 && (control == 1007 || control == 1009);
    // Going through int64_t drops the fraction and gives a negative value a defined wrap: 2.7
    // becomes 2 and -1 becomes 4294967295. A direct cast of a negative float to an unsigned type
    // is undefined.
    const int32_t row = control == 1017 ? FindBattleDurationRow(uint32_t(int64_t(value)))
                                        : FindNearestOption(table, value, unlimited);
    // A row at or past the table's end has no entry to read its text from, so it prints as the
    // unlimited row.
    const char* text = row < int32_t(table.size()) ? table[size_t(row)].textId : "str_unlimited_rounds";
    std::printf("row %d %s\n", row, text);
    return 0;
}

int ScreensLobbyRowsCommand(const ZpToolArgs& args)
{
    if (args.size() != 2)
        return ToolUsage("screens");
    const int32_t sides = std::atoi(args[1].c_str());
    // Printing the number back must give the same word, which refuses "03", "+3", "3x" and an
    // empty word along with negative counts.
    if (sides < 0 || std::to_string(sides) != args[1])
        return ToolFail("SIDES wants a count");
    std::printf("range %d\n", LobbyScrollRange(sides));
    return 0;
}

int WithSessionLobby(const std::string& scriptFile, int32_t waitSeconds, bool noLobby, const std::function<int()>& draw)
{
    std::ifstream file(scriptFile);
    if (!file)
        return ToolFail("cannot read %s", scriptFile.c_str());
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(file, line))
    {
        // A script with CRLF line ends leaves the carriage return on the line. It goes first, so
        // that a blank line counts as empty below.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] != '#')
            lines.push_back(line);
    }
    LobbySessionOptions options;
    int rc = 1;
    bool drawn = false;
    // The draw happens inside RunLobbySession, while the first user's lobby exists. The result
    // travels out through rc and drawn, which are captured by reference.
    options.inspectFirst = [&](MissionLobby& lobby) {
        ToolLobbyLink link(lobby, waitSeconds);
        // The maps of the session's catalogue stand for the game's multiplayer
        // maps (the hot-seat lobby reads them through the map catalogue).
        const MapCatalogueList* maps = lobby.GetRoom().catalogue;
        MapCatalogue::SetSources(
            [maps](const std::string& path, std::vector<std::pair<std::string, std::string>>& attributes) {
                for (const LobbyMapEntry& entry : *maps)
                {
                    // The path asked for is compared with the entry's id as it stands, which works
                    // because the list function below hands out those same ids.
                    if (entry.id != path)
                        continue;
                    attributes.emplace_back("hotseatmap", "1");
                    attributes.emplace_back("mission_name", entry.title);
                    // One attribute per race, all under the same key, so a map with three races
                    // adds three pairs.
                    for (int32_t race : entry.races)
                        attributes.emplace_back("network_playside", RaceKeys[race]);
                    return true;
                }
                return false;
            },
            [maps](const char*) {
                std::vector<std::string> ids;
                for (const LobbyMapEntry& entry : *maps)
                    ids.push_back(entry.id);
                return ids;
            });
        if (!noLobby)
            SetScreensLobby(&lobby);
        SetLobbyScreensLink(&link);
        rc = draw();
        drawn = true;
        // The link lives on this function's stack and the map sources hold a pointer to the
        // session's catalogue, so all of them are taken out before returning.
        SetLobbyScreensLink(nullptr);
        SetScreensLobby(nullptr);
        MapCatalogue::SetSources(nullptr, nullptr);
    };
    std::string error;
    const bool ok = RunLobbySession(
        lines, options, [](const std::string& out) { std::printf("session %s\n", out.c_str()); }, error);
    // A script that fails after the draw still fails the command, and draw's own code is then
    // dropped.
    if (!ok)
        return ToolFail("session: %s", error.c_str());
    if (!drawn)
        return ToolFail("session: the first user has no lobby");
    return rc;
}
