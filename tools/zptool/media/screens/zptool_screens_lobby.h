#pragma once
// zptool screens: the lobby screens' rules (lobby-option, lobby-rows) and the
// lobby a shot draws over (--session: a net session script run on the hub).

#include "zptool.h"

#include <functional>
#include <string>

int ScreensLobbyOptionCommand(const ZpToolArgs& args);
int ScreensLobbyRowsCommand(const ZpToolArgs& args);
// Runs the net session script on the hub and then draw with the first user's
// lobby installed for the screens (waitSeconds > 0: the other members are
// waited for that long, on the local turn; noLobby: only the session's maps, as
// the hot-seat lobby has no lobby). Answers draw's code, or 1 when the script
// fails or leaves the first user without a lobby.
int WithSessionLobby(const std::string& scriptFile, int32_t waitSeconds, bool noLobby,
                     const std::function<int()>& draw);
