// Who sent a lobby or session message and whether it may have: the sender is
// the one the transport reports (the lobby server's for a chat entry, the
// remote for a peer packet), never an id the message names in its body; a
// message that came the wrong way, from another lobby or from someone who is
// no member of the lobby is not taken.

#include "net/zp_net_lobby.h"

#include "base/binary_io.h"
#include "net/zp_net_lockstep.h"
#include "net/zp_net_return.h"
#include "net/zp_net_settings.h"
#include "net/zp_net_steam.h"
#include "platform/steam/steam_net.h"

#include <cinttypes>
#include <cstdio>

bool CheckLobbyMessageSource(ZP_NET_STEAM& net, uint64_t lobby, const uint8_t* message,
                             const NetMessageSource& source, uint64_t& sender, std::string& reason)
{
    const uint32_t type = LoadU32LE(message);
    const uint32_t size = LoadU32LE(message + 4);
    const bool local = source.kind == NetSourceKind::Local;
    if (local)
        net.GetLocalId(sender);
    else
        sender = source.user;
    // The numbered game messages are the game stream's to judge.
    if (type >= NM_NUMBERED_FIRST)
        return true;
    switch (WayOfLobbyMessage(type))
    {
    case LobbyMessageWay::Transport:
        if (!local)
        {
            reason = "a notice of the transport does not come from other machines";
            return false;
        }
        return true;
    case LobbyMessageWay::LobbyChat:
        if (source.kind == NetSourceKind::Peer)
        {
            reason = "a lobby chat message came as a peer packet";
            return false;
        }
        break;
    case LobbyMessageWay::Peer:
        if (source.kind == NetSourceKind::LobbyChat)
        {
            reason = "a peer message came through the lobby chat";
            return false;
        }
        break;
    case LobbyMessageWay::Any: break;
    }
    if (!local)
    {
        if (source.kind == NetSourceKind::LobbyChat && source.lobby != lobby)
        {
            reason = "it belongs to another lobby";
            return false;
        }
        if (!IsValidNetId(sender) || !IsValidNetId(lobby) || !net.IsUserInLobby(lobby, sender))
        {
            reason = "the sender is no member of the lobby";
            return false;
        }
    }
    const uint32_t field = SenderFieldOfLobbyMessage(type);
    if (field && size >= field + 8 && LoadU64LE(message + field) != sender)
    {
        char text[96];
        std::snprintf(text, sizeof text, "it names [%" PRIu64 "] as its sender", LoadU64LE(message + field));
        reason = text;
        return false;
    }
    return true;
}

bool IsKickOfLocalUser(ZP_NET_STEAM& net, uint64_t lobby, const uint8_t* message, const NetMessageSource& source)
{
    if (!message || !IsValidNetId(lobby))
        return false;
    const uint32_t type = LoadU32LE(message);
    const uint32_t size = LoadU32LE(message + 4);
    uint64_t local = 0;
    net.GetLocalId(local);
    if (type == ZP_NM_KICK_MEMBER)
    {
        uint64_t owner = 0;
        net.GetLobbyOwner(owner, lobby);
        return size >= NM_KICK_MEMBER_SIZE && source.kind == NetSourceKind::LobbyChat && source.lobby == lobby &&
               IsValidNetId(owner) && source.user == owner && LoadU64LE(message + 20) == local;
    }
    // The lobby server's word that it removed the local user.
    return type == ZP_NM_LOBBY_MEMBER_UPDATED && source.kind == NetSourceKind::Local &&
           size >= NM_LOBBY_MEMBER_UPDATED_SIZE && LoadU64LE(message + 12) == lobby &&
           LoadU64LE(message + 20) == local && message[28] == 0 &&
           (LoadU32LE(message + 29) & k_EChatMemberStateChangeKicked) != 0;
}
